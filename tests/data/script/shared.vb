' Shared algorithms: the same results in every language.
Dim i As Integer, j As Integer, n As Integer
Dim s As String

Function Fact(n As Integer) As Integer
  If n <= 1 Then
    Return 1
  Else
    Return n * Fact(n - 1)
  End If
End Function

Sub Swap(ByRef a As Integer, ByRef b As Integer)
  Dim t = a
  a = b : b = t
End Sub

ShowMessage("fact " & IntToStr(Fact(12)))
s = ""
For i = 1 To 10
  s = s & Chr(Ord("a") + i - 1)
Next
ShowMessage(s & " " & IntToStr(Length(s)))
n = 0
For i = 1 To 20
  For j = i To 20
    If (i + j) Mod 3 = 0 Then n = n + i * j
  Next
Next
ShowMessage("nested " & IntToStr(n))
i = 3 : j = 4
Swap(i, j)
ShowMessage("swap " & IntToStr(i) & "," & IntToStr(j))
Try
  n = 10 \ (i - 4)
  ShowMessage("not reached")
Catch
  ShowMessage("caught " & ExceptionMessage)
End Try
Try
  RaiseException("mine")
Catch
  ShowMessage("caught " & ExceptionMessage)
End Try
i = 0
While i < 100
  i = i + 7
  If i > 50 Then Break
Wend
ShowMessage("while " & IntToStr(i))
