// Shared algorithms: the same results in every language.
var
  i, j, n: Integer;
  s: String;

function Fact(n: Integer): Integer;
begin
  if n <= 1 then
    Result := 1
  else
    Result := n * Fact(n - 1);
end;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

begin
  ShowMessage('fact ' + IntToStr(Fact(12)));
  s := '';
  for i := 1 to 10 do
    s := s + Chr(Ord('a') + i - 1);
  ShowMessage(s + ' ' + IntToStr(Length(s)));
  n := 0;
  for i := 1 to 20 do
    for j := i to 20 do
      if (i + j) mod 3 = 0 then
        n := n + i * j;
  ShowMessage('nested ' + IntToStr(n));
  i := 3; j := 4;
  Swap(i, j);
  ShowMessage('swap ' + IntToStr(i) + ',' + IntToStr(j));
  try
    n := 10 div (i - 4);
    ShowMessage('not reached');
  except
    ShowMessage('caught ' + ExceptionMessage);
  end;
  try
    RaiseException('mine');
  except
    ShowMessage('caught ' + ExceptionMessage);
  end;
  i := 0;
  while i < 100 do
  begin
    i := i + 7;
    if i > 50 then break;
  end;
  ShowMessage('while ' + IntToStr(i));
end.
