// RelaunchPGW PATH: waits a second, then starts the program at PATH again.
#include "Relauncher.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    relaunch::SystemRelaunchEffects effects;
    return relaunch::RunRelaunch(arguments, effects);
}
