@echo off
rem Copies the sound data out of KIVO.EXE in the current folder.
rem Run it in the game's folder, with kivosnd there or on PATH;
rem for another game, put its program and its file in place of
rem kivosnd and SOUNDS.KVO.
kivosnd
rem Only 1 is a complete run: a program that is not found or is
rem broken off leaves another ERRORLEVEL, which may be 0.
if errorlevel 2 goto failed
if not errorlevel 1 goto failed
echo The sound data is in SOUNDS.KVO.
goto end
:failed
echo No sound data: see the message above.
:end
