// Placeholder so the layer library has a source until its parts land.
