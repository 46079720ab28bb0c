// Shared algorithms: the same results in every language.
int i, j, n;
string s;

int Fact(int n)
{
  // Fact(12) gives 479001600, which still fits in 32 bits.
  if (n <= 1)
    return 1;
  else
    return n * Fact(n - 1);
}

void Swap(int &a, int &b)
{
  int t = a;
  a = b;
  b = t;
}

{
  ShowMessage("fact " + IntToStr(Fact(12)));
  s = "";
  // Builds "abcdefghij", so the printed length is 10.
  for (i = 1; i <= 10; i++)
    s = s + Chr(Ord("a") + i - 1);
  ShowMessage(s + " " + IntToStr(Length(s)));
  n = 0;
  for (i = 1; i <= 20; i++)
    for (j = i; j <= 20; j++)
      if ((i + j) % 3 == 0)
        n = n + i * j;
  ShowMessage("nested " + IntToStr(n));
  i = 3; j = 4;
  // Through the reference parameters, i becomes 4 and j becomes 3.
  Swap(i, j);
  ShowMessage("swap " + IntToStr(i) + "," + IntToStr(j));
  try {
    // After the swap i is 4, so the divisor is zero and the except branch prints.
    n = 10 div (i - 4);
    ShowMessage("not reached");
  } except {
    ShowMessage("caught " + ExceptionMessage);
  }
  try {
    RaiseException("mine");
  } except {
    ShowMessage("caught " + ExceptionMessage);
  }
  i = 0;
  // i runs 7, 14, … 56; 56 is the first value over 50, so the loop breaks there.
  while (i < 100) {
    i = i + 7;
    if (i > 50) break;
  }
  ShowMessage("while " + IntToStr(i));
}
