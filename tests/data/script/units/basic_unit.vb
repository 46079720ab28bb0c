Function UnitTwice(x)
  Return x * 2
End Function
