function UnitTwice(x) { return x * 2; }
