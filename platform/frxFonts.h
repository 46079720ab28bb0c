#pragma once

// Registers the fonts the program relies on that fontconfig may not offer
// by itself (the Tahoma faces shipped with fonts-wine). Safe to call more
// than once; a missing font folder is not an error.
void frxRegisterApplicationFonts();
