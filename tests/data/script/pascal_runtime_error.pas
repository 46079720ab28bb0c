var a: Integer;
begin
  ShowMessage('before');
  a := StrToInt('12x');
  ShowMessage('after');
end.
