{
  // Only a is declared here; A and c are not.
  int a = 1;
  A = 2;
  c = 3;
}
