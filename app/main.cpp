/*
 * Passes the command line to RunApp, whose result becomes the exit status.
 */
#include "app/App.h"

int main(int argc, char** argv) {
    return RunApp(argc, argv);
}
