/* Open Cubic Player's configure result: the loader needs nothing from it. */
