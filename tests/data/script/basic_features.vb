Imports "units/basic_unit.vb"
Dim i As Integer, k As Integer
Dim x As Double
Dim b As Boolean
Dim s As String = "init"
Dim arr[6] As Integer
Dim grid[3, 3]

Function Power(base As Integer, e As Integer = 2) As Integer
  Dim j
  Result = 1
  For j = 1 To e
    Result = Result * base
  Next
End Function

Sub Collect(ByRef acc, part)
  acc = acc & "[" & part & "]"
End Sub

ShowMessage("Hello, " & s & " " & IntToStr(3 * 4))
ShowMessage(Power(3) + Power(2, 10))
REM operators
ShowMessage(7 \ 2 + 7 Mod 2)
ShowMessage(7 / 2)
ShowMessage((6 And 3) + (6 Or 3) + (6 Xor 3))
b = Not (1 > 2) And (2 >= 2) Or False
ShowMessage(b)
ShowMessage(-3 * (-(2 + 1)))
ShowMessage((3 In [1, 3, 5]) And Not (4 In [1..3]))
ShowMessage("ab" <> "b")
For i = 1 To 5
  arr[i] = i * i
Next
k = 0
For i = 5 To 1 Step -1
  k = k + arr[i]
Next
ShowMessage(k)
For i = 0 To 2
  For k = 0 To 2
    grid[i, k] = i * 3 + k
  Next
Next
ShowMessage(grid[2, 1])
s = ""
Collect(s, "a")
Collect(s, "b")
ShowMessage(s)
i = 0
Do
  i = i + 1
  If i = 2 Then Continue
  If i = 5 Then Break
Loop Until i > 10
ShowMessage("do " & i)
Select Case i
  Case 1, 2: ShowMessage("one or two")
  Case 3..5: ShowMessage("three to five")
  Case Else: ShowMessage("other")
End Select
x = 0
While x < 1
  x += 0.25
Wend
ShowMessage(x)
Try
  Try
    x = 1 \ 0
  Finally
    ShowMessage("finally ran")
  End Try
Catch
  ShowMessage("then caught: " & ExceptionMessage)
End Try
ShowMessage(UnitTwice(21))
ShowMessage(Format("%s=%d", ["n", 5]))
If i > 3 Then
  ShowMessage("block if")
ElseIf i > 1 Then
  ShowMessage("not this")
Else
  ShowMessage("nor this")
End If
ShowMessage("joined " & _
  "line")
