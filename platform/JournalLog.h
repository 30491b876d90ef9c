#pragma once

namespace platform
{

// Under systemd (its journal holds standard error), every log line starts with its syslog level
// ("<3>" for an error ... "<7>" for debug) so the journal keeps the levels. Elsewhere nothing
// changes.
void installJournalLevelsIfJournal();

} // namespace platform
