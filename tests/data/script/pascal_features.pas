program Features;
uses 'units/pascal_unit.pas';
const
  Greeting = 'Hello';
  Limit = 3 * 4;
var
  i, k: Integer;
  x: Extended;
  b: Boolean;
  s: String = 'init';
  arr: array[1..5] of Integer;
  grid: array[0..2, 0..2] of Integer;
  v: Variant;

function Power(base: Integer; e: Integer = 2): Integer;
var j: Integer;
begin
  Result := 1;
  for j := 1 to e do
    Result := Result * base;
end;

procedure Collect(var acc: String; const part: String);
begin
  acc := acc + '[' + part + ']';
end;

begin
  ShowMessage(Greeting + ', ' + s + ' ' + IntToStr(Limit));
  ShowMessage(Power(3) + Power(2, 10));
  { operators }
  ShowMessage(7 div 2 + 7 mod 2);
  ShowMessage(7 / 2);
  ShowMessage(1 shl 4 + 256 shr 2);
  ShowMessage((6 and 3) + (6 or 3) + (6 xor 3));
  b := not (1 > 2) and (2 >= 2) or False;
  ShowMessage(b);
  ShowMessage(-3 * (-(2 + 1)));
  ShowMessage((3 in [1, 3, 5]) and not (4 in [1..3]));
  ShowMessage('ab' < 'b');
  (* arrays *)
  for i := 1 to 5 do arr[i] := i * i;
  k := 0;
  for i := 5 downto 1 do k := k + arr[i];
  ShowMessage(k);
  for i := 0 to 2 do
    for k := 0 to 2 do
      grid[i, k] := i * 3 + k;
  ShowMessage(grid[2, 1]);
  // strings and var parameters
  s := '';
  Collect(s, 'a');
  Collect(s, 'b');
  ShowMessage(s);
  ShowMessage(s[2] + Copy(s, 4, 3));
  // loops and flow
  i := 0;
  repeat
    i := i + 1;
    if i = 2 then continue;
    if i = 5 then break;
  until i > 10;
  ShowMessage('repeat ' + IntToStr(i));
  case i of
    1, 2: ShowMessage('one or two');
    3..5: ShowMessage('three to five');
  else
    ShowMessage('other');
  end;
  x := 0;
  while x < 1 do x := x + 0.25;
  ShowMessage(x);
  try
    try
      v := 1 div 0;
    finally
      ShowMessage('finally ran');
    end;
  except
    ShowMessage('then caught: ' + ExceptionMessage);
  end;
  ShowMessage(UnitTwice(21));
  v := 'late';
  ShowMessage(v + ' ' + VarToStr(Null) + '|');
  ShowMessage(Format('%s=%d', ['n', 5]));
end.
