/*
 * Script covering the dialect's features: an included unit, macros, global scalars and arrays, a
 * function with a default parameter, and a by-reference parameter. The main block prints, through
 * ShowMessage, the results of operators, loops, a switch with lists and ranges, and a try/finally
 * nested in try/except. It ends with a call into the unit and a Format call.
 */
#include "units/cpp_unit.cpp"
#define Greeting "Hello"
#define Limit 3 * 4
int i, k;
float x;
bool b;
string s = "init";
int arr[5];
int grid[3, 3];
Variant v;

int Power(int base, int e = 2)
{
  int j;
  // The function returns through Result; Power(3) takes e = 2 and gives 9.
  Result = 1;
  for (j = 1; j <= e; j++)
    Result = Result * base;
}

void Collect(string &acc, string part)
{
  acc += "[" + part + "]";
}

{
  ShowMessage(Greeting + ", " + s + " " + IntToStr(Limit));
  // Prints 9 + 1024 = 1033.
  ShowMessage(Power(3) + Power(2, 10));
  /* operators */
  ShowMessage(7 div 2 + 7 % 2);
  ShowMessage(7 / 2);
  ShowMessage((1 << 4) + (256 >> 2));
  ShowMessage(!(1 > 2) && (2 >= 2) || false);
  ShowMessage(6 ^ 3);
  ShowMessage(-3 * (-(2 + 1)));
  ShowMessage((3 in [1, 3, 5]) && !(4 in [1..3]));
  ShowMessage(1 != 2);
  for (i = 0; i < 5; i++) arr[i] = (i + 1) * (i + 1);
  k = 0;
  // Sums the squares backwards: 25+16+9+4+1 = 55.
  for (i = 4; i >= 0; i--) k += arr[i];
  ShowMessage(k);
  for (i = 0; i < 3; i++)
    for (k = 0; k < 3; k++)
      grid[i][k] = i * 3 + k;
  // Prints 2*3+1 = 7.
  ShowMessage(grid[2, 1]);
  s = "";
  Collect(s, "a");
  Collect(s, "b");
  ShowMessage(s);
  ShowMessage("tab\there, quote \" and \\");
  i = 0;
  // The loop continues at 2 and breaks at 5, so i ends as 5.
  do {
    i++;
    if (i == 2) continue;
    if (i == 5) break;
  } while (i <= 10);
  ShowMessage("do " + IntToStr(i));
  switch (i) {
    case 1, 2: ShowMessage("one or two");
    case 3..5: ShowMessage("three to five");
    default: ShowMessage("other");
  }
  x = 0;
  while (x < 1) x += 0.25;
  ShowMessage(x);
  try {
    try {
      v = 1 div 0;
    } finally {
      ShowMessage("finally ran");
    }
  } except {
    ShowMessage("then caught: " + ExceptionMessage);
  }
  ShowMessage(UnitTwice(21));
  ShowMessage(Format("%s=%d", ["n", 5]));
}
