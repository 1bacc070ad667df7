// Connects code objects and scripts to the virtual machine: the executor's
// bytecode runner and the machine's script lookup.
#pragma once

class CCode;
struct VMCodeView;

// What the machine needs of a code object to run it.
void Code_MakeVMView(const CCode* code, VMCodeView* out);
// Registers the runner with the executor and the script lookup with the machine.
void Code_VMLink_Init();
