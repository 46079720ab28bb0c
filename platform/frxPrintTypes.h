#pragma once

// Small enumerations shared by report pages and printers.

// Orientation of a page or of a printer's paper.
enum TPrinterOrientation { poPortrait, poLandscape };

// Two-sided printing as a report page or the print dialog asks for it
// (dmNone: the printer's own setting).
enum TfrxDuplexMode { dmNone, dmVertical, dmHorizontal, dmSimplex };
