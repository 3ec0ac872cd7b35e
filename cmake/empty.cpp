// Nothing: stands in for the video writer until its sources are added.
