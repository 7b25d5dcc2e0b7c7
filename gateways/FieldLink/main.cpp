// FieldLink: the OPC bridge between the database and an OPC server or client.
#include "gateways/FieldLink/fieldlink.h"

int main(int argc, char** argv) { return FieldLinkMain(argc, argv); }
