ShowMessage("before")
x = EncodeDate(2021, 2, 29)
ShowMessage("after")
