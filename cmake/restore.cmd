@echo off
if exist "%~dp0skinalpha.exe" goto restore
rem Opened inside the zip, Explorer copies out this file alone. The lines
rem below are stored in code page 936, so cmd is told to read them so.
for /f "tokens=2 delims=:." %%c in ('chcp') do set "old_code_page=%%c"
chcp 936 >nul
echo 没有在这个文件旁边找到 skinalpha.exe。
echo 请先把压缩包里的全部文件解压到同一个文件夹，再双击解压出来的“恢复原图.cmd”。
pause
chcp %old_code_page% >nul
exit /b 1
:restore
"%~dp0skinalpha.exe" --restore
