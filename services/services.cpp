// The services library: one interface per outside service, with its embedded default.
