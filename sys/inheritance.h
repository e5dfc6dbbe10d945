// What the menu program inherits when this process becomes it. Whoever
// started the program may have handed it descriptors and ignored signals on
// purpose (nohup, a launcher's pipe), and those go on to the menu program;
// what the program and its libraries opened or changed does not.
// sysInit calls rememberInheritance first thing, before anything is opened;
// the hand-over to the menu program calls restoreInheritance just before the
// exec.
#pragma once

void rememberInheritance();
// Marks every descriptor opened since rememberInheritance close-on-exec,
// whatever its number, and leaves those handed down alone, whatever theirs;
// puts back which signals the process started with ignored.
void restoreInheritance();
