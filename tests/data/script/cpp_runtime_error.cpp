{
  ShowMessage("before");
  Variant a = VarArrayCreate([0, 1], varVariant);
  // The array's bounds are 0 to 1, so index 5 lies outside them.
  a[5] = 1;
  ShowMessage("after");
}
