/*
 * Starts the program by handing its arguments and run_demo to application_main.
 */
#include "runtime/application.h"
#include "show.h"

int main(int argc, char** argv) { return application_main(argc, argv, run_demo); }
