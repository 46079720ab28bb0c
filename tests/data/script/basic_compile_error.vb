Dim a
a = 1
If a > 0 Then
  ShowMessage(a)
