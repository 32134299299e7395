// Settings are read and written here.
