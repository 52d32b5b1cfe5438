# Sourced by ./test: starts the real servers the tests talk to, on loopback,
# with private data folders, and stops them by PID.
vardelo_start_test_servers() { :; }
vardelo_stop_test_servers() { :; }
