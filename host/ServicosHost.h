#pragma once

// The platform services the host program provides before it loads the module: the operator's
// messages in windows (or, headless, in the log) and the workstation's sounds.
void instalarServicos(bool headless);
