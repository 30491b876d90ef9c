// Entry points of the station module, called by the host with C linkage.
extern "C" {
void DBSync(void*, void*, void*) {}
void Ex_F_ProducaoAutomatizada(void*, bool) {}
void LibExit() {}
}
