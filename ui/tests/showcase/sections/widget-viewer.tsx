import { Lightbox, ThumbnailRail } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import Typography from "@mui/material/Typography";
import { useState } from "react";

const PHOTOS = ["IMG_0101", "IMG_0102", "IMG_0103", "IMG_0104", "IMG_0105"];
const SHADES = ["#5b7d6a", "#8a6f3e", "#3e5a8a", "#8a3e4f", "#6b6b6b"];

export function ViewerWidgetSection() {
  const [open, setOpen] = useState(false);
  const [index, setIndex] = useState(0);
  const [log, setLog] = useState<string[]>([]);
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const note = (text: string) => setLog((previous) => [...previous, text]);
  const photo = PHOTOS[index]!;
  return (
    <Box component="section" aria-labelledby="w-viewer" sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography id="w-viewer" variant="h2">
        Photo viewer
      </Typography>
      <Box>
        <Button variant="contained" onClick={() => setOpen(true)}>
          Open viewer
        </Button>
      </Box>
      <p data-testid="viewer-log">{log.join(",")}</p>
      <Lightbox
        open={open}
        onClose={() => setOpen(false)}
        stage={<Box role="img" aria-label={photo} sx={{ width: "100%", height: "100%", bgcolor: SHADES[index] }} />}
        aside={
          <Box sx={{ display: "flex", flexDirection: "column", gap: 1 }}>
            <Button size="small" sx={{ color: "#fff" }} aria-haspopup="menu" onClick={(e) => setMenu(e.currentTarget)}>
              Move to
            </Button>
            <Menu anchorEl={menu} open={menu !== null} onClose={() => setMenu(null)}>
              <MenuItem onClick={() => setMenu(null)}>Student A</MenuItem>
              <MenuItem onClick={() => setMenu(null)}>Student B</MenuItem>
            </Menu>
            <ThumbnailRail
              items={PHOTOS}
              activeId={photo}
              getId={(id) => id}
              onActivate={(id) => setIndex(PHOTOS.indexOf(id))}
              ariaLabel="Photos of this student"
              renderItem={(id, { isActive, tabIndex }) => (
                <Box
                  component="button"
                  type="button"
                  tabIndex={tabIndex}
                  aria-label={id}
                  aria-current={isActive ? "true" : undefined}
                  onClick={() => setIndex(PHOTOS.indexOf(id))}
                  sx={{ width: "100%", height: 64, border: isActive ? "2px solid #fff" : "2px solid transparent", bgcolor: SHADES[PHOTOS.indexOf(id)], cursor: "pointer" }}
                />
              )}
            />
          </Box>
        }
        carousel={{
          hasPrev: index > 0,
          hasNext: index < PHOTOS.length - 1,
          onPrev: () => setIndex((i) => i - 1),
          onNext: () => setIndex((i) => i + 1),
          counter: `${index + 1} / ${PHOTOS.length}`,
        }}
        actions={[
          { id: "keep", label: "Keep", shortcut: "k", onClick: () => note(`keep ${photo}`) },
          { id: "reject", label: "Reject", shortcut: "x", color: "error", onClick: () => note(`reject ${photo}`) },
        ]}
        footer={{ primary: `${photo}.CR3`, secondary: "Captured 9:41 AM", context: "Bucket: Ava Lastname", detail: "/Volumes/CARD/DCIM/100EOS/IMG_0101.CR3" }}
        labels={{ dialog: "Photo viewer", close: "Close viewer", previous: "Previous photo", next: "Next photo" }}
      />
    </Box>
  );
}
