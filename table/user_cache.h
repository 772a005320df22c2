// The second place for a table's cache: the user's cache directory, for a
// charset directory that this user cannot write (a system install).
#pragma once

// The user cache path of the table file at tablePath into out (kNameSize
// bytes): <user cache folder><name>-<key>.cmp, where the key is a hash of the
// table's real folder, so that charset directories with tables of one name
// do not share caches. 0 (and an empty out) when there is no user cache
// folder or the path does not fit.
int codeTableUserCachePath(const char *tablePath, char *out);

// Creates the folder that holds the cache file cachePath; 1 when it exists now.
int codeTableMakeCacheFolder(const char *cachePath);
