// Object handles: small Int numbers that stand for objects.
//
// Handles are 1, 2, 3, ... in order of first conversion; the same object always
// gets the same handle; 0 stands for the NullObject. The handle table holds a
// counted reference, so an object with a handle lives to the end of the process.
#pragma once

#include "runtime/object.h"

Int handle_from_object(Object* object);
// The object of a handle; 0 and any handle never issued give the NullObject.
Object* object_from_handle(Int handle);
