// Placeholder translation unit for a target without sources of its own.
