Dim shell, command
command = Chr(34) & {{POWERSHELL}} & Chr(34) & " -NoProfile -NonInteractive -ExecutionPolicy Bypass"
command = command & " -WindowStyle Hidden -File " & Chr(34) & {{SCRIPT}} & Chr(34)
command = command & " -ConfigPath " & Chr(34) & {{CONFIG}} & Chr(34)
Set shell = CreateObject("WScript.Shell")
shell.Run command, 0, False
Set shell = Nothing
