x = 1;
ShowMessage(x);
)
