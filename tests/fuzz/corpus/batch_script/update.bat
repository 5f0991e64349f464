:wait
ping -n 2 127.0>nul
tasklist /fi "pid eq 4242" /fi "imagename eq update.exe" /nh | find /i "update.exe">nul
if not errorlevel 1 goto wait
copy /y "C:\fuzz\tree\sub\file.txt" "C:\fuzz\tree\file.txt.new"
move /y "C:\fuzz\tree\file.txt.new" "C:\fuzz\tree\file.txt"
rd /s /q "C:\fuzz\tree\sub"
C:
cd C:\fuzz\tree\
"C:\fuzz\tree\update.exe"
start "" "C:\fuzz\prog.exe" --stay
ping -n 5 127.0>nul
pause
echo %CD% %% %1 %* %UNDEFINED% 50%
del %0
