alter table kavro_fis.empresa add column logotipo blob;
