path c:\dos
SET LIB=C:\A
