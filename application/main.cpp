// Quenlo's entry point: the start decision, the privileged environment, then the application.
#include "Application.h"
#include "Privilege.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace privilege = ql::privilege;
    const privilege::StartDecision decision =
        privilege::decideStart(privilege::currentStartFacts(argc, argv, privilege::kPkexecPath));
    if (!decision.message.empty()) std::fprintf(stderr, "%s\n", decision.message.c_str());
    switch (decision.action) {
    case privilege::StartAction::Exit:
        return decision.exitStatus;
    case privilege::StartAction::Relaunch:
        return privilege::relaunch(privilege::kPkexecPath, decision.argv);
    case privilege::StartAction::Run:
    case privilege::StartAction::RunUnprivileged:
        break;
    }

    // The privileged copy takes no test seam from whoever started it, before anything reads one, and draws on
    // the X display.
    const privilege::PrivilegedEnvironment privileged = privilege::privilegedEnvironmentFrom(
        privilege::currentEnvironment(), ::geteuid(), ::getuid(), privilege::lookUpUser);
    for (const std::string& name : privileged.removed)
        ::unsetenv(name.c_str());
    for (const auto& [name, value] : privileged.added)
        ::setenv(name.c_str(), value.c_str(), 1);

    return ql::runApplication(argc, argv);
}
