#include "shell/Run.h"

int main(int argc, char* argv[])
{
    return vellumo::run(argc, argv);
}
