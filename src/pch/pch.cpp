// Holds the precompiled Qt headers the libraries share.
