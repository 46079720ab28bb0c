#pragma once

// Registration of the report classes that report files may name, at the top
// of the report libraries: the one place that knows every class.
//
// Static initialisers in static libraries may be dropped by the linker, so
// every subsystem of the report engine has an explicit registration function
// (frames and fills, pages and bands, views, memos ...) and this function
// calls each of them once. Lower layers reach the classes of higher ones
// only through the registry (a band's fill object and a page's back picture
// are made by class name), so programs and tests call this before they make
// reports or read report files; calling it again does nothing.
void frxRegisterReportClasses();
