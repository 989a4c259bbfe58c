// vistrel-cli: scripts what the Vistrel editor does by hand.

#include "tools/CliApp.h"

int main(int argc, char** argv)
{
    return Kelto::Cli::Run(argc, argv);
}
