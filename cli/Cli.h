// veltrim-cli: encryption, decryption, destruction and desktop integration from scripts.
#pragma once

namespace veltrim::cli {

// Runs the command line; returns the exit status: 0 success, 1 error, 2 usage error.
int RunCli(int argc, char** argv);

} // namespace veltrim::cli
