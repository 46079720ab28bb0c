// Doubles its argument; UnitTwice(21) gives 42.
int UnitTwice(int x)
{
  return x * 2;
}
{}
