// Exit handlers: functions that run when the process exits through the
// standard process exit (std::exit or a return from main), in the reverse order
// of their registration. The display and the audio layers register theirs to
// give the display mode and the audio device back.
#pragma once

using ExitHandler = void (*)();

void register_exit_handler(ExitHandler handler);
