begin
  if 1 > 2
    ShowMessage('x');
end.
