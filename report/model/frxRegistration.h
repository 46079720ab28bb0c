#pragma once

// Registration of the report classes that report files may name.
//
// Static initialisers in static libraries may be dropped by the linker, so
// every subsystem of the report engine has an explicit registration function
// (pages and bands, views, collections ...) and this function calls each of
// them once. Programs and tests call it before reading report files; calling
// it again does nothing.
void frxRegisterReportClasses();
