x = 1;
if (x > 0 {
  ShowMessage(x);
}
