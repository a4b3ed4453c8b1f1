/*
 * Passes the command line on and returns the resulting exit status.
 */
#include "run.h"

int main(int argc, char **argv)
{
    return Ostrakon::Host::run(argc, argv);
}
